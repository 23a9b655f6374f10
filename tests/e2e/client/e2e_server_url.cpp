#include "api/server_url.h"

// The suite's client talks to the service that the scenario started, on the
// port it was given: the harness names the address in VELMORA_E2E_SERVICE_URL.
QString serverUrl() {
    const QString url = qEnvironmentVariable("VELMORA_E2E_SERVICE_URL");
    if (url.isEmpty())
        qFatal("VELMORA_E2E_SERVICE_URL is not set: the end-to-end client runs under the suite's harness");
    return url;
}
