#pragma once

#include "platform/audio_recorder.h"

#include <QObject>
#include <QPointer>

#include <memory>

typedef struct _GstElement GstElement;
class GstBusRelay;

// The audio recorder over a GStreamer pipeline: capture source, conversion
// to the requested rate and channels, a level meter, then AAC-LC in MP4
// (voaacenc) or Opus in WebM, into the file.
class GstAudioRecorder final : public AudioRecorder {
public:
    // The capture source as a GStreamer description ("pulsesrc" by default;
    // tests pass "audiotestsrc is-live=true ...").
    explicit GstAudioRecorder(QString source = {});
    ~GstAudioRecorder() override;

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<bool> isEncoderSupported(Encoder encoder) override;
    QCoro::Task<> start(Settings settings, QString path) override;
    QCoro::Task<> pause() override;
    QCoro::Task<> resume() override;
    QCoro::Task<std::optional<QString>> stop() override;
    QCoro::Task<> cancel() override;
    QCoro::Task<bool> isRecording() override;
    void subscribeAmplitude(int intervalMs, AmplitudeListener listener) override;
    void dispose() override;

private:
    void _tearDown();

    QString _source;
    GstElement *_pipeline = nullptr;
    std::unique_ptr<GstBusRelay> _bus;
    QString _path;
    AmplitudeListener _amplitude;
};
