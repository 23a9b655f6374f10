#pragma once

#include <QString>

// The service path of a call: "/api/calls/" or, for a group call,
// "/api/group-calls/", followed by the call's id percent-encoded: the id
// comes from the service and stays one segment of the path, whatever it holds.
QString callPath(bool group, const QString &id);
