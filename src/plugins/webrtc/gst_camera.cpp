#include "gst_camera.h"

#include "gst_support.h"

#include <gst/video/video.h>

#include <QMetaObject>
#include <atomic>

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

} // namespace

GstCamera::GstCamera(QString deviceId, GstElement *source)
    : _trackId(nextTrackId()), _deviceId(std::move(deviceId)) {
    _pipeline = capturePipeline(source, captureTail, "camera");
    connectAppSink(_pipeline, "send", G_CALLBACK(onSendSample), this);
    connectAppSink(_pipeline, "preview", G_CALLBACK(onPreviewSample), this);
    _context = new QObject;
    try {
        startCapture(_pipeline, "camera");
    } catch (...) {
        stop();
        throw;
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
    _senders.close();
}

QSize GstCamera::size() const {
    std::lock_guard lock(_mutex);
    return _size;
}

void GstCamera::setPreview(std::function<void(const QImage &)> onFrame) {
    std::lock_guard lock(_mutex);
    _preview = std::move(onFrame);
}

GstFlowReturn GstCamera::onSendSample(GstElement *sink, gpointer data) {
    auto *self = static_cast<GstCamera *>(data);
    GstSample *sample = pullSample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    if (GstCaps *caps = gst_sample_get_caps(sample); caps && gst_video_info_from_caps(&info, caps)) {
        std::lock_guard lock(self->_mutex);
        self->_size = QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
    }
    self->_senders.deliver(sample);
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
