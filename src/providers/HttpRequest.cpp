/*
 * Returns the value of the first header whose name matches `name` case-insensitively, or an empty
 * array.
 */
#include "providers/HttpRequest.h"

namespace velnora {

QByteArray headerValue(const HttpHeaders& headers, QByteArrayView name)
{
    for (const auto& [key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace velnora
