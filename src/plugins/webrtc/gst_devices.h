#pragma once

#include "calls/peer_session.h"

#include <gst/gst.h>

#include <functional>
#include <mutex>

// The capture devices that GStreamer finds on the system, and devices of
// our own given as source descriptions (tests use generated sources).
//
// The system's devices come from one device monitor that runs from the first
// look until this object goes: GStreamer's PulseAudio provider leaks the
// sound server connection of every listing that it answers by probing, which
// a running monitor answers from what it keeps.
class GstDevices {
public:
    // Each added device's id is its source description.
    explicit GstDevices(QList<MediaDevice> added = {});
    ~GstDevices();
    GstDevices(const GstDevices &) = delete;
    GstDevices &operator=(const GstDevices &) = delete;

    // The first look starts the monitor, which asks the sound server and the
    // cameras: it may take a moment, run it off the event loop.
    QList<MediaDevice> list() const;
    // A new source element for the device with that id; an id that no system
    // device has is read as a source description of our own (as the sources
    // that a link is configured with are). None when neither gives a source.
    GstElement *createSource(const QString &id) const;

private:
    // Calls `visit` with each capture device and its kind until it answers true.
    void visitSystemDevices(const std::function<bool(GstDevice *, const QString &kind)> &visit) const;

    QList<MediaDevice> _added;
    GstDeviceMonitor *_monitor;
    mutable std::once_flag _starting;
    mutable bool _started = false;
};
