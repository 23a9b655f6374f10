/*
 * Makes a JPEG poster from one early frame of a video with a GStreamer pipeline. The pipeline is
 * paused until a first frame is ready, asked for its duration, moved to the target time and then
 * played, and samples are read until one reaches that time. The chosen sample is copied into an
 * image and encoded with the rotation noted on the way. Streaming threads run the pad callbacks
 * while the calling thread waits, and one deadline spans all the waiting.
 */
#include "video_poster.h"

#include "poster_image.h"
#include "runner_logging.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace runner {

namespace {

constexpr GstClockTime maxSeek = GST_SECOND;
// Samples read before one is taken whatever its time, and the most read at all.
constexpr int takeAnyAfterReads = 100;
// Samples without a buffer count as reads too, so this bound ends the loop even if no usable one
// comes after the hundredth.
constexpr int maxReads = 120;
// A file that decodes slower than this gets no poster.
constexpr int decodeBudgetMs = 20000;

// The clockwise turn that an "image-orientation" tag asks for; 0 for none or a mirrored one.
int rotationOfTag(const gchar *orientation) {
    const QByteArray tag(orientation);
    if (tag == "rotate-90")
        return 90;
    if (tag == "rotate-180")
        return 180;
    if (tag == "rotate-270")
        return 270;
    return 0;
}

GstPadProbeReturn watchOrientation(GstPad *, GstPadProbeInfo *info, gpointer rotation) {
    // Runs on a streaming thread, which is why the angle is stored in an atomic. A later
    // orientation tag replaces an earlier one, and a tag without an orientation leaves the angle
    // alone.
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
        GstTagList *tags = nullptr;
        // The tag list still belongs to the event and is not freed here; the orientation string is
        // a copy and is.
        gst_event_parse_tag(event, &tags);
        gchar *orientation = nullptr;
        if (gst_tag_list_get_string(tags, GST_TAG_IMAGE_ORIENTATION, &orientation)) {
            static_cast<std::atomic<int> *>(rotation)->store(rotationOfTag(orientation));
            g_free(orientation);
        }
    }
    return GST_PAD_PROBE_OK;
}

// Links the decoder's first video stream to the converter; other streams stay unlinked.
void linkVideoPad(GstElement *, GstPad *pad, gpointer converter) {
    GstPad *sinkPad = gst_element_get_static_pad(static_cast<GstElement *>(converter), "sink");
    // A new pad may not have its caps fixed yet; the query then tells what it could carry, which
    // is enough to recognise video.
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const bool isVideo = caps && gst_caps_get_size(caps) > 0 &&
                         g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
    // A second video stream finds the converter's input taken and is left alone.
    if (isVideo && !gst_pad_is_linked(sinkPad))
        gst_pad_link(pad, sinkPad);
    if (caps)
        gst_caps_unref(caps);
    gst_object_unref(sinkPad);
}

// A decoding pipeline: the file, a decoder, a converter to RGBA and a sink
// that hands samples to this thread.
class PosterPipeline {
public:
    explicit PosterPipeline(const QString &path) {
        _pipeline = gst_pipeline_new(nullptr);
        GstElement *source = gst_element_factory_make("filesrc", nullptr);
        GstElement *decoder = gst_element_factory_make("decodebin", nullptr);
        GstElement *converter = gst_element_factory_make("videoconvert", nullptr);
        _sink = gst_element_factory_make("appsink", nullptr);
        // New elements carry a floating reference. Taking it over and dropping it frees those that
        // were made, as no bin owns them yet. The null sink then makes usable() false, and the
        // destructor releases the pipeline.
        if (!_pipeline || !source || !decoder || !converter || !_sink) {
            for (GstElement *element : {source, decoder, converter, _sink})
                if (element)
                    gst_object_unref(gst_object_ref_sink(element));
            _sink = nullptr;
            return;
        }
        g_object_set(source, "location", QFile::encodeName(path).constData(), nullptr);
        // Fixing RGBA here makes the converter deliver four bytes a pixel, which frameOfSample
        // counts on when it copies rows.
        GstCaps *rgba = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr);
        // Unsynchronised, and never more than two frames ahead of this thread.
        g_object_set(_sink, "caps", rgba, "sync", FALSE, "max-buffers", 2u, "enable-last-sample", FALSE, nullptr);
        gst_caps_unref(rgba);
        // The bin takes ownership of the elements, so the sink pointer is good for as long as the
        // pipeline lives.
        gst_bin_add_many(GST_BIN(_pipeline), source, decoder, converter, _sink, nullptr);
        _linked = gst_element_link(source, decoder) && gst_element_link(converter, _sink);
        // The decoder gets its output pads only after it has looked into the file, so its link to
        // the converter is made then.
        g_signal_connect(decoder, "pad-added", G_CALLBACK(linkVideoPad), converter);
        GstPad *sinkPad = gst_element_get_static_pad(_sink, "sink");
        gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, watchOrientation, &_rotation, nullptr);
        gst_object_unref(sinkPad);
    }

    ~PosterPipeline() {
        if (_pipeline) {
            // Going to NULL stops the streaming threads before the rotation they write to is
            // destroyed.
            gst_element_set_state(_pipeline, GST_STATE_NULL);
            gst_object_unref(_pipeline);
        }
    }

    // The pad probe holds the address of this object's rotation and the destructor drops the one
    // pipeline reference, so a copy would break both.
    PosterPipeline(const PosterPipeline &) = delete;
    PosterPipeline &operator=(const PosterPipeline &) = delete;

    bool usable() const { return _sink && _linked; }
    GstAppSink *sink() const { return GST_APP_SINK(_sink); }
    int rotation() const { return _rotation.load(); }

    // Brings the pipeline to `state` and waits until its first frame is
    // ready there; false on an error or when the deadline passes.
    bool settle(GstState state, const QDeadlineTimer &deadline) {
        if (gst_element_set_state(_pipeline, state) == GST_STATE_CHANGE_FAILURE)
            return false;
        return waitForPreroll(deadline);
    }

    bool waitForPreroll(const QDeadlineTimer &deadline) {
        // Waits for whichever comes first, readiness or an error, and discards other messages on
        // the way. A timeout gives a null message, which counts as not ready. With no time left it
        // takes what is already queued and does not wait.
        GstBus *bus = gst_element_get_bus(_pipeline);
        GstMessage *message = gst_bus_timed_pop_filtered(
            bus, GstClockTime(deadline.remainingTime()) * GST_MSECOND,
            GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
        gst_object_unref(bus);
        const bool ready = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE;
        if (message)
            gst_message_unref(message);
        return ready;
    }

    // Nanoseconds; 0 when the file declares no duration.
    GstClockTime duration() const {
        gint64 duration = 0;
        if (!gst_element_query_duration(_pipeline, GST_FORMAT_TIME, &duration) || duration < 0)
            return 0;
        return GstClockTime(duration);
    }

    // The flush throws away what was decoded and makes the pipeline get a first frame ready again,
    // hence the second wait. Seeking by key unit lands on a key frame, which can lie before the
    // position; pullSampleAt reads on from there.
    bool seek(GstClockTime position, const QDeadlineTimer &deadline) {
        return gst_element_seek_simple(_pipeline, GST_FORMAT_TIME,
                                       GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), gint64(position)) &&
               waitForPreroll(deadline);
    }

    bool play() { return gst_element_set_state(_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE; }

    // Whether the pipeline reported an error; its sink then gets nothing more.
    bool failed() const {
        // Popping removes the error from the bus, so it is reported once and the caller must stop
        // at the first true.
        GstBus *bus = gst_element_get_bus(_pipeline);
        GstMessage *error = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        gst_object_unref(bus);
        if (!error)
            return false;
        gst_message_unref(error);
        return true;
    }

private:
    GstElement *_pipeline = nullptr;
    GstElement *_sink = nullptr;
    bool _linked = false;
    std::atomic<int> _rotation{0};
};

// The first sample at or after `target`, or the one after `takeAnyAfterReads`
// earlier reads; none after `maxReads` reads. When the stream ends or breaks
// off before, the last frame read, so that a video shorter than its seek
// still gets a poster.
GstSample *pullSampleAt(PosterPipeline &pipeline, GstClockTime target, const QDeadlineTimer &deadline) {
    GstSample *last = nullptr;
    for (int reads = 0; reads < maxReads; ++reads) {
        GstSample *sample = nullptr;
        // Pulling in slices of 100 ms lets the deadline, an error and the end of the stream be
        // noticed while no sample arrives.
        while (!sample && !deadline.hasExpired() && !pipeline.failed() && !gst_app_sink_is_eos(pipeline.sink()))
            sample = gst_app_sink_try_pull_sample(pipeline.sink(), 100 * GST_MSECOND);
        if (!sample)
            return last;
        // The caller owns the sample it gets. At most one earlier sample is held in last, and it
        // is released when a newer one replaces it.
        const GstBuffer *buffer = gst_sample_get_buffer(sample);
        if (!buffer) {
            gst_sample_unref(sample);
            continue;
        }
        const GstClockTime stamp = GST_BUFFER_PTS(buffer);
        // The buffer's time is converted to stream time, the scale the seek uses. With a target of
        // 0.7 s, a frame at 0.5 s is kept as a fallback and one at 0.72 s is returned. A frame
        // without a time matches a zero target alone.
        const bool atTarget = GST_CLOCK_TIME_IS_VALID(stamp)
                                  ? gst_segment_to_stream_time(gst_sample_get_segment(sample), GST_FORMAT_TIME,
                                                               stamp) >= target
                                  : target == 0;
        if (last)
            gst_sample_unref(last);
        last = sample;
        if (atTarget || reads >= takeAnyAfterReads)
            return sample;
    }
    if (last)
        gst_sample_unref(last);
    return nullptr;
}

// The sample's pixels as an image; null when its sizes do not fit its buffer.
QImage frameOfSample(GstSample *sample) {
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
        return {};
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    qint64 stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    qint64 offset = qint64(GST_VIDEO_INFO_PLANE_OFFSET(&info, 0));
    // A buffer may carry its own layout, with padded rows or a shifted start; that one takes
    // precedence over the layout worked out from the caps.
    if (const GstVideoMeta *meta = gst_buffer_get_video_meta(buffer)) {
        stride = meta->stride[0];
        offset = qint64(meta->offset[0]);
    }
    const qint64 width = GST_VIDEO_INFO_WIDTH(&info);
    const qint64 height = GST_VIDEO_INFO_HEIGHT(&info);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return {};
    QImage frame;
    // The size check must come before the copy, which reads straight from the mapped memory. Rows
    // are copied one by one because the two strides can differ: a row 100 pixels wide copies 400
    // bytes even where the source stride is 448. A failed image allocation ends the loop and
    // leaves the frame null.
    if (frameFitsBuffer(width, height, stride, offset, qint64(map.size))) {
        frame = QImage(int(width), int(height), QImage::Format_RGBA8888);
        for (qint64 row = 0; row < height && !frame.isNull(); ++row)
            std::memcpy(frame.scanLine(int(row)), map.data + offset + row * stride, size_t(width * 4));
    } else {
        qCWarning(lcRunner) << "video frame" << width << "x" << height << "does not fit its buffer";
    }
    gst_buffer_unmap(buffer, &map);
    return frame;
}

} // namespace

bool initVideoPosters() {
    GError *error = nullptr;
    // Calling this again after a successful start is harmless and returns true.
    if (gst_init_check(nullptr, nullptr, &error))
        return true;
    qCWarning(lcRunner) << "GStreamer cannot start:" << (error ? error->message : "");
    g_clear_error(&error);
    return false;
}

std::optional<VideoPoster> grabVideoPoster(const QString &path) {
    if (!gst_is_initialized())
        return std::nullopt;
    // One budget for the whole job: time spent on pausing is gone for seeking and reading.
    const QDeadlineTimer deadline(decodeBudgetMs);
    PosterPipeline pipeline(path);
    if (!pipeline.usable() || !pipeline.settle(GST_STATE_PAUSED, deadline))
        return std::nullopt;

    const GstClockTime duration = pipeline.duration();
    // A video of 2.1 s gives 0.7 s and one of 60 s gives 1 s. An unknown duration gives 0, which
    // skips the seek and takes the frame from the start.
    const GstClockTime target = std::min(duration / 3, maxSeek);
    if (target > 0 && !pipeline.seek(target, deadline))
        return std::nullopt;
    // The sink hands out samples through pulling only while playing, so a paused pipeline would
    // leave pullSampleAt waiting.
    if (!pipeline.play())
        return std::nullopt;

    GstSample *sample = pullSampleAt(pipeline, target, deadline);
    if (!sample)
        return std::nullopt;
    const QImage frame = frameOfSample(sample);
    gst_sample_unref(sample);
    // Read after the sample was pulled, as tags travel down the stream ahead of the frames they
    // describe.
    const int rotation = pipeline.rotation();
    VideoPoster poster;
    poster.jpeg = encodePosterJpeg(frame, rotation);
    if (poster.jpeg.isEmpty())
        return std::nullopt;
    // A quarter turn swaps the sides: a 1920 x 1080 frame turned by 90 gives a poster size of 1080
    // x 1920.
    const bool turned = rotation == 90 || rotation == 270;
    poster.width = turned ? frame.height() : frame.width();
    poster.height = turned ? frame.width() : frame.height();
    poster.durationMs = qint64(duration / GST_MSECOND);
    return poster;
}

} // namespace runner
