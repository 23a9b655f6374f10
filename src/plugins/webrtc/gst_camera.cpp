#include "gst_camera.h"

#include "gst_support.h"

#include <gst/video/video.h>

#include <QMetaObject>
#include <atomic>
#include <stdexcept>

namespace {

// The frames to send in a planar format that every encoder takes, and the
// preview in the layout of a QImage.
constexpr const char *captureTail =
    "videoconvert ! video/x-raw,format=I420 ! tee name=split "
    "split. ! queue max-size-buffers=2 leaky=downstream ! appsink name=send sync=false max-buffers=1 drop=true "
    "split. ! queue max-size-buffers=1 leaky=downstream ! videoconvert ! "
    "appsink name=preview sync=false max-buffers=1 drop=true caps=video/x-raw,format=RGBx";

QString nextTrackId() {
    static std::atomic<int> counter = 0;
    return QStringLiteral("camera-%1").arg(++counter);
}

void connectSink(GstElement *pipeline, const char *name, GCallback callback, gpointer self) {
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), name);
    g_object_set(sink, "emit-signals", TRUE, nullptr);
    g_signal_connect(sink, "new-sample", callback, self);
    gst_object_unref(sink);
}

GstSample *pullSample(GstElement *sink) {
    GstSample *sample = nullptr;
    g_signal_emit_by_name(sink, "pull-sample", &sample);
    return sample;
}

} // namespace

GstCamera::GstCamera(QString deviceId, GstElement *source)
    : _trackId(nextTrackId()), _deviceId(std::move(deviceId)) {
    _pipeline = gst_pipeline_new(nullptr);
    gst_bin_add(GST_BIN(_pipeline), source);
    GError *error = nullptr;
    GstElement *tail = gst_parse_bin_from_description(captureTail, TRUE, &error);
    if (!tail) {
        const std::string message = error ? error->message : "unknown";
        g_clear_error(&error);
        gst_object_unref(_pipeline);
        throw std::runtime_error("camera: " + message);
    }
    gst_bin_add(GST_BIN(_pipeline), tail);
    if (!gst_element_link(source, tail)) {
        gst_object_unref(_pipeline);
        throw std::runtime_error("camera: the source gives no video");
    }
    connectSink(_pipeline, "send", G_CALLBACK(onSendSample), this);
    connectSink(_pipeline, "preview", G_CALLBACK(onPreviewSample), this);
    _context = new QObject;
    if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        const QString reason = pipelineError(_pipeline);
        stop();
        throw std::runtime_error(("camera: " + reason).toStdString());
    }
}

GstCamera::~GstCamera() {
    stop();
}

void GstCamera::stop() {
    if (!_pipeline)
        return;
    // Going to NULL joins the streaming threads: no callback runs after it.
    gst_element_set_state(_pipeline, GST_STATE_NULL);
    gst_object_unref(std::exchange(_pipeline, nullptr));
    delete std::exchange(_context, nullptr);  // drops previews still on their way
    std::lock_guard lock(_mutex);
    _senders.clear();
}

QSize GstCamera::size() const {
    std::lock_guard lock(_mutex);
    return _size;
}

void GstCamera::setPreview(std::function<void(const QImage &)> onFrame) {
    std::lock_guard lock(_mutex);
    _preview = std::move(onFrame);
}

void GstCamera::addSender(const void *key, Sender sender) {
    std::lock_guard lock(_mutex);
    if (_pipeline)
        _senders[key] = std::move(sender);
}

void GstCamera::removeSender(const void *key) {
    std::lock_guard lock(_mutex);
    _senders.erase(key);
}

GstFlowReturn GstCamera::onSendSample(GstElement *sink, gpointer data) {
    auto *self = static_cast<GstCamera *>(data);
    GstSample *sample = pullSample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    {
        std::lock_guard lock(self->_mutex);
        if (caps && gst_video_info_from_caps(&info, caps))
            self->_size = QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
        if (buffer && caps)
            for (auto &[key, sender] : self->_senders)
                sender(buffer, caps);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstFlowReturn GstCamera::onPreviewSample(GstElement *sink, gpointer data) {
    auto *self = static_cast<GstCamera *>(data);
    GstSample *sample = pullSample(sink);
    if (!sample)
        return GST_FLOW_OK;
    std::lock_guard lock(self->_mutex);
    if (self->_preview && self->_context) {
        QImage frame = imageOf(sample);
        if (!frame.isNull()) {
            self->_latestPreview = std::move(frame);
            // One delivery at a time: a busy event loop gets the newest frame.
            if (!std::exchange(self->_previewPending, true))
                QMetaObject::invokeMethod(
                    self->_context,
                    [self] {
                        QImage latest;
                        std::function<void(const QImage &)> show;
                        {
                            std::lock_guard lock(self->_mutex);
                            self->_previewPending = false;
                            latest = std::exchange(self->_latestPreview, QImage());
                            show = self->_preview;
                        }
                        if (show && !latest.isNull())
                            show(latest);
                    },
                    Qt::QueuedConnection);
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}
