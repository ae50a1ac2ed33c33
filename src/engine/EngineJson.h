#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

// Strict reading of the engine's JSON: a listed key must be present with exactly the listed type;
// other keys are ignored. Every failure throws EngineDecodingError.
namespace brisola::EngineJson {

nlohmann::json parseObject(const QByteArray &bytes);
QString string(const nlohmann::json &object, const char *key);
double number(const nlohmann::json &object, const char *key);
int integer(const nlohmann::json &object, const char *key); // a whole number in int range
bool boolean(const nlohmann::json &object, const char *key);
const nlohmann::json &member(const nlohmann::json &object, const char *key);

} // namespace brisola::EngineJson
