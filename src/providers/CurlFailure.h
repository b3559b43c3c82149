#pragma once

#include "providers/SpeechError.h"

#include <curl/curl.h>

class QUrl;

namespace velnora {

// The transport error a failed libcurl transfer to `url` stands for. `osError` is the system's
// error number behind it (0 when there is none), `message` libcurl's own text. A name that
// cannot be found or a server that cannot be reached, away from this machine, is reported as
// no internet connection when the machine has no way out at all.
TransportError curlFailure(CURLcode code, long osError, const char* message, const QUrl& url);

// Whether `url` names this machine: loopback addresses and "localhost".
bool isLoopback(const QUrl& url);

} // namespace velnora
