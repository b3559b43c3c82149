#pragma once

#include <QByteArray>
#include <QString>

namespace velnora::test {

// The built-in speech endpoint's answer: newline-separated JSON, an empty result first.
inline QByteArray googleSpeechAnswer(const QString& transcript)
{
    return QByteArrayLiteral("{\"result\":[]}\n{\"result\":[{\"alternative\":[{\"transcript\":\"") + transcript.toUtf8()
        + QByteArrayLiteral("\",\"confidence\":0.9}],\"final\":true}],\"result_index\":0}\n");
}

} // namespace velnora::test
