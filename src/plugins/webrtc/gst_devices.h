#pragma once

#include "calls/peer_session.h"

#include <gst/gst.h>

// The capture devices that GStreamer finds on the system, and devices of
// our own given as source descriptions (tests use generated sources).
class GstDevices {
public:
    // Each added device's id is its source description.
    explicit GstDevices(QList<MediaDevice> added = {});

    // Probes the system: may take a moment, run it off the event loop.
    QList<MediaDevice> list() const;
    // A new source element for the device with that id; an id that no system
    // device has is read as a source description of our own (as the sources
    // that a link is configured with are). None when neither gives a source.
    GstElement *createSource(const QString &id) const;

private:
    QList<MediaDevice> _added;
};
