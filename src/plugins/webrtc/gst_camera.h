#pragma once

#include "calls/peer_session.h"
#include "gst_sample_fan_out.h"

#include <gst/gst.h>

#include <QObject>
#include <QPointer>
#include <mutex>

// One camera capture in a pipeline of its own. Every captured frame goes to
// each session that sends it and, converted, to the preview.
class GstCamera final : public CameraCapture {
public:
    // Takes the source element (a device's element or a parsed source bin).
    GstCamera(QString deviceId, GstElement *source);
    ~GstCamera() override;

    QString trackId() const override { return _trackId; }
    QString deviceId() const override { return _deviceId; }
    QSize size() const override;
    void setPreview(std::function<void(const QImage &)> onFrame) override;
    void stop() override;

    // Called on the capture's streaming thread with every frame to send and
    // its caps, until removed; no call is running once removeSender returns.
    void addSender(const void *key, SampleFanOut::Sender sender) { _senders.add(key, std::move(sender)); }
    void removeSender(const void *key) { _senders.remove(key); }

private:
    static GstFlowReturn onSendSample(GstElement *sink, gpointer self);
    static GstFlowReturn onPreviewSample(GstElement *sink, gpointer self);

    QString _trackId;
    QString _deviceId;
    GstElement *_pipeline = nullptr;
    QObject *_context = nullptr;  // previews arrive through it on the opening thread

    SampleFanOut _senders;
    mutable std::mutex _mutex;  // guards what the streaming threads reach below
    std::function<void(const QImage &)> _preview;
    QSize _size;
    bool _previewPending = false;
    QImage _latestPreview;
};
