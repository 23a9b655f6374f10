/*
 * Carries GStreamer messages from the posting threads to the relay's own thread. _onMessage
 * filters them where they are posted and queues a call, and _deliver turns the message into a
 * signal. Both ways out of the handler drop the message from the bus, so none pile up there.
 */
#include "gst_bus_relay.h"

#include <memory>

GstBusRelay::GstBusRelay(GstElement *pipeline, GstMessageType kinds)
    : _bus(gst_element_get_bus(pipeline)), _kinds(kinds) {
    gst_bus_set_sync_handler(_bus, &GstBusRelay::_onMessage, this, nullptr);
}

GstBusRelay::~GstBusRelay() {
    // The handler holds a raw pointer to this object, so it is removed first; then the reference
    // from gst_element_get_bus is given back.
    gst_bus_set_sync_handler(_bus, nullptr, nullptr, nullptr);
    gst_object_unref(_bus);
}

GstBusSyncReply GstBusRelay::_onMessage(GstBus *, GstMessage *message, gpointer data) {
    auto *relay = static_cast<GstBusRelay *>(data);
    const auto kind = GST_MESSAGE_TYPE(message);
    if (kind != GST_MESSAGE_EOS && kind != GST_MESSAGE_ERROR && !(kind & relay->_kinds)) {
        // With GST_BUS_DROP the message's reference belongs to the handler, which must release it.
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
    // The reference goes with the posted call, and with it when the relay
    // is deleted before the call runs.
    std::shared_ptr<GstMessage> held(message, &gst_message_unref);
    QMetaObject::invokeMethod(
        relay, [relay, held] { relay->_deliver(held.get()); }, Qt::QueuedConnection);
    return GST_BUS_DROP;
}

void GstBusRelay::_deliver(GstMessage *message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        Q_EMIT ended({});
        break;
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        QString text = QString::fromUtf8(error ? error->message : nullptr);
        g_clear_error(&error);
        // The fallback text keeps an error without a message apart from the empty text that means
        // the end of the stream.
        Q_EMIT ended(text.isEmpty() ? QStringLiteral("unknown error") : text);
        break;
    }
    default:
        Q_EMIT received(message);
        break;
    }
}
