/*
 * Decodes one section object, rejecting anything that is not an object before the start and title
 * fields are read.
 */
#include "engine/EngineSection.h"

#include "engine/EngineError.h"
#include "engine/EngineJson.h"

#include <nlohmann/json.hpp>

namespace brisola {

EngineSection EngineSection::fromJson(const nlohmann::json &object)
{
    if (!object.is_object())
        throw EngineDecodingError(QStringLiteral("a section is not a JSON object"));
    return EngineSection{EngineJson::number(object, "start"), EngineJson::string(object, "title")};
}

} // namespace brisola
