#pragma once

#include <gst/gst.h>

// Where remote audio plays, decided once per process at the first use: the
// PulseAudio server when one answers, else whatever real device GStreamer
// finds on its own, else nowhere ("fakesink").
const char *audioOutputName();
// A new element of that kind, set up to play a live call's audio as it comes.
GstElement *makeAudioOutput();
