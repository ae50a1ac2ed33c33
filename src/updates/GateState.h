#pragma once

#include <QString>

#include <optional>

namespace brisola {

// What the update gate shows. `text` is the release's display version for UpdateRequired and the
// message for Working and Failed; `progress` is a fraction, present only while Working.
struct GateState {
    enum class Kind { UpdateRequired, Working, Failed, Checking, Ready };

    Kind kind = Kind::Checking;
    QString text;
    std::optional<double> progress;

    static GateState updateRequired(const QString &version) { return {Kind::UpdateRequired, version, {}}; }
    static GateState working(const QString &message, std::optional<double> progress = {})
    {
        return {Kind::Working, message, progress};
    }
    static GateState failed(const QString &message) { return {Kind::Failed, message, {}}; }
    static GateState checking() { return {Kind::Checking, {}, {}}; }
    static GateState ready() { return {Kind::Ready, {}, {}}; }

    bool operator==(const GateState &) const = default;
};

} // namespace brisola
