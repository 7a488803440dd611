/*
 * Rethrows a stored exception so that the first matching handler picks the refusal text for
 * refusingOnError.
 */
#include "acc/op_result.h"

#include "acc/acc_error.h"
#include "core/api/api_exception.h"

namespace vamlor::acc {

QString refusalMessageOf(const std::exception_ptr &error)
{
    try {
        // The pointer must not be null: rethrowing a null one is undefined behaviour.
        std::rethrow_exception(error);
    } catch (const AccError &e) {
        return e.message;
    } catch (const api::ApiException &e) {
        return e.message();
    } catch (const api::QueuedException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        // Reached by a thrown int, say, which carries no text.
        return QStringLiteral("خطأ غير معروف");
    }
}

} // namespace vamlor::acc
