#pragma once

#include "library/ImportServices.h"

namespace brisola::AppImportServices {

// The application's import services: the chart PDF writer, the score branding and the duration
// probe. Built once by the composition root and handed to the library store.
ImportServices standard();

} // namespace brisola::AppImportServices
