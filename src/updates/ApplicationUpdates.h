#pragma once

#include "updates/UpdateController.h"

#include <memory>

namespace brisola {

class DesktopServices;

// The update controller the application runs with: the updater configured from the application's
// information file (UpdateConfiguration::load), the download page from AppRelease.
std::unique_ptr<UpdateController> makeApplicationUpdateController(DesktopServices &desktop,
                                                                  QObject *parent = nullptr);

} // namespace brisola
