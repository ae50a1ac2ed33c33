/*
 * Rethrows a captured exception to choose its text: an Error's own text, else a trimmed standard
 * message, else the fallback.
 */
#include "core/ErrorText.h"

#include "core/Error.h"

namespace brisola {

QString errorText(const std::exception_ptr &error, const QString &fallback)
{
    if (!error)
        return fallback;
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        return e.text();
    } catch (const std::exception &e) {
        // A message of only white space counts as none.
        const QString text = QString::fromUtf8(e.what()).trimmed();
        return text.isEmpty() ? fallback : text;
    } catch (...) {
        return fallback;
    }
}

} // namespace brisola
