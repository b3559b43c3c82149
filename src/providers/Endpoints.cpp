#include "providers/Endpoints.h"

#include <QtGlobal>

namespace velnora {
namespace {

QString variable(const char* name, const char* fallback)
{
    const QString value = qEnvironmentVariable(name).trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

} // namespace

Endpoints Endpoints::fromEnvironment()
{
    return {
        QUrl(variable("VELNORA_GOOGLE_SPEECH_URL", "https://www.google.com")),
        variable("VELNORA_GOOGLE_SPEECH_KEY", "AIzaSyBOti4mM-6x9WDnZIjIeyEU21OpBXqWBgw"),
        QUrl(variable("VELNORA_OPENAI_URL", "https://api.openai.com")),
        QUrl(variable("VELNORA_GEMINI_URL", "https://generativelanguage.googleapis.com")),
    };
}

const Endpoints& Endpoints::shared()
{
    static const Endpoints endpoints = fromEnvironment();
    return endpoints;
}

QUrl Endpoints::at(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString prefix = base.path();
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    url.setPath(prefix + path, QUrl::TolerantMode);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace velnora
