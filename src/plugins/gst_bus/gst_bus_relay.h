#pragma once

#include <QObject>
#include <QString>

#include <gst/gst.h>

// A pipeline's bus read on the event loop. A sync handler takes each message
// on the GStreamer thread that posted it and posts it on; the signals then
// run on the event loop, and messages still on their way when the relay goes
// are dropped with it. The end of the stream and errors always come through;
// other messages only of the kinds asked for.
class GstBusRelay final : public QObject {
    Q_OBJECT
public:
    GstBusRelay(GstElement *pipeline, GstMessageType kinds);
    ~GstBusRelay() override;
    GstBusRelay(const GstBusRelay &) = delete;
    GstBusRelay &operator=(const GstBusRelay &) = delete;

Q_SIGNALS:
    // A message of the kinds asked for, alive while the signal runs.
    void received(GstMessage *message);
    // The stream ended: an empty text at its end, else the error's text.
    void ended(QString error);

private:
    static GstBusSyncReply _onMessage(GstBus *bus, GstMessage *message, gpointer relay);
    void _deliver(GstMessage *message);

    GstBus *_bus;
    GstMessageType _kinds;
};
