/*
 * Builds and starts capture pipelines, turning failures into exceptions that begin with the
 * caller's `what`, and converts video samples to images. A pipeline from capturePipeline() goes to
 * startCapture(), which takes its failure text from the bus through pipelineError().
 */
#include "gst_support.h"

#include <gst/video/video.h>

#include <stdexcept>
#include <string>

QString pipelineError(GstElement *pipeline) {
    QString text = QStringLiteral("unknown");
    GstBus *bus = gst_element_get_bus(pipeline);
    // Doesn't wait: takes the oldest error already queued and discards the messages of other kinds
    // before it.
    if (GstMessage *message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        text = QString::fromUtf8(error ? error->message : "unknown");
        if (debug)
            text += QLatin1String(" (") + QString::fromUtf8(debug) + QLatin1Char(')');
        g_clear_error(&error);
        g_free(debug);
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return text;
}

QImage imageOf(GstSample *sample) {
    GstVideoInfo info;
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_RGBx)
        return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return {};
    // Borrows the mapped memory; the stride is passed because rows may be padded beyond width * 4
    // bytes.
    const QImage view(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_INFO_WIDTH(&info),
                      GST_VIDEO_INFO_HEIGHT(&info), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0),
                      QImage::Format_RGBX8888);
    // A deep copy, since the view's pixels are invalid once the frame is unmapped.
    QImage copy = view.copy();
    gst_video_frame_unmap(&frame);
    return copy;
}

GstElement *capturePipeline(GstElement *source, const char *tail, const char *what) {
    GstElement *pipeline = gst_pipeline_new(nullptr);
    gst_bin_add(GST_BIN(pipeline), source);
    GError *error = nullptr;
    // TRUE gives the bin ghost pads for its unlinked ends, which the source needs to link to it.
    GstElement *rest = gst_parse_bin_from_description(tail, TRUE, &error);
    if (!rest) {
        const std::string message = error ? error->message : "unknown";
        g_clear_error(&error);
        gst_object_unref(pipeline);
        throw std::runtime_error(std::string(what) + ": " + message);
    }
    gst_bin_add(GST_BIN(pipeline), rest);
    if (!gst_element_link(source, rest)) {
        gst_object_unref(pipeline);
        throw std::runtime_error(std::string(what) + ": the source does not fit");
    }
    return pipeline;
}

void startCapture(GstElement *pipeline, const char *what) {
    // Asynchronous and live (no preroll) starts count as success too, so a later error shows up
    // only on the bus.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE)
        return;
    // Read before the change to NULL, which flushes the pipeline's bus and would lose the error.
    // The caller still holds its pipeline reference after the throw.
    const QString reason = pipelineError(pipeline);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    throw std::runtime_error(std::string(what) + ": " + reason.toStdString());
}
