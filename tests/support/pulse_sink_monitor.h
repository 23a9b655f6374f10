/*
 * Measures how loud the private PulseAudio server plays, by capturing its sink's monitor through a
 * GStreamer pipeline. Capture starts in the constructor and runs until the destructor; loudest()
 * pulls the mono 16-bit buffers from the appsink in between, so sound queued before the call
 * counts too.
 */
#pragma once

#include "private_pulse_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

// Listens to what plays into the test server's null sink.
class MediaSinkMonitor {
public:
    MediaSinkMonitor() {
        const std::string description = std::string("pulsesrc device=") + PrivatePulseServer::sink +
                                        ".monitor ! audioconvert ! audio/x-raw,format=S16LE,channels=1 ! "
                                        "appsink name=heard sync=false";
        _pipeline = gst_parse_launch(description.c_str(), nullptr);
        // This returns a reference of its own, which the destructor releases besides the
        // pipeline's.
        _sink = gst_bin_get_by_name(GST_BIN(_pipeline), "heard");
        gst_element_set_state(_pipeline, GST_STATE_PLAYING);
    }
    ~MediaSinkMonitor() {
        // GStreamer elements have to be in the NULL state before their last reference goes.
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_sink);
        gst_object_unref(_pipeline);
    }
    MediaSinkMonitor(const MediaSinkMonitor &) = delete;
    MediaSinkMonitor &operator=(const MediaSinkMonitor &) = delete;

    // The loudest sample heard over that span, from 0 to 1; the event loop
    // runs meanwhile.
    double loudest(std::chrono::milliseconds span) {
        int peak = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < span.count()) {
            QCoreApplication::processEvents();
            GstSample *sample = nullptr;
            // Waits at most 20 ms, so that Qt events get their turn; null means that no buffer
            // came.
            g_signal_emit_by_name(_sink, "try-pull-sample", GST_MSECOND * 20, &sample);
            if (!sample)
                continue;
            GstMapInfo map;
            GstBuffer *buffer = gst_sample_get_buffer(sample);
            if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                const auto *samples = reinterpret_cast<const qint16 *>(map.data);
                for (gsize i = 0; i < map.size / sizeof(qint16); ++i)
                    peak = std::max(peak, std::abs(int(samples[i])));
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
        }
        // Samples are widened to int before abs(), so -32768 gives 32768 / 32768.0 = 1. With no
        // sample heard the answer is 0.
        return peak / 32768.0;
    }

private:
    GstElement *_pipeline = nullptr;
    GstElement *_sink = nullptr;
};
