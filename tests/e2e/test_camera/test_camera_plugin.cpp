// A camera for the people of the end-to-end suite: a GStreamer device
// provider that lists one "Video/Source" device, whose element is a live
// test pattern. The client finds it through GStreamer's device monitor as it
// finds a webcam; the suite puts this plug-in on GST_PLUGIN_PATH of the
// people who have a camera.
#include <gst/gst.h>

namespace {

struct TestCamera {
    GstDevice parent;
};
struct TestCameraClass {
    GstDeviceClass parent;
};

struct TestCameraProvider {
    GstDeviceProvider parent;
};
struct TestCameraProviderClass {
    GstDeviceProviderClass parent;
};

GType test_camera_get_type();
GType test_camera_provider_get_type();

G_DEFINE_TYPE(TestCamera, test_camera, GST_TYPE_DEVICE)
G_DEFINE_TYPE(TestCameraProvider, test_camera_provider, GST_TYPE_DEVICE_PROVIDER)

// Colour bars: a picture that is plainly not black.
GstElement *createPattern(GstDevice *, const gchar *name) {
    GstElement *source = gst_element_factory_make("videotestsrc", name);
    if (source)
        g_object_set(source, "is-live", TRUE, nullptr);
    return source;
}

void test_camera_class_init(TestCameraClass *klass) { GST_DEVICE_CLASS(klass)->create_element = createPattern; }
void test_camera_init(TestCamera *) {}

GList *probeCameras(GstDeviceProvider *) {
    GstCaps *caps = gst_caps_new_empty_simple("video/x-raw");
    GstStructure *properties = gst_structure_new("properties", "device.path", G_TYPE_STRING, "test-camera", nullptr);
    auto *camera = GST_DEVICE(g_object_new(test_camera_get_type(), "display-name", "Test camera", "device-class",
                                           "Video/Source", "caps", caps, "properties", properties, nullptr));
    gst_caps_unref(caps);
    gst_structure_free(properties);
    return g_list_append(nullptr, gst_object_ref_sink(camera));
}

void test_camera_provider_class_init(TestCameraProviderClass *klass) {
    GstDeviceProviderClass *provider = GST_DEVICE_PROVIDER_CLASS(klass);
    provider->probe = probeCameras;
    gst_device_provider_class_set_static_metadata(provider, "Test camera", "Video/Source",
                                                  "A live test pattern as a camera", "Velmora");
}
void test_camera_provider_init(TestCameraProvider *) {}

gboolean initPlugin(GstPlugin *plugin) {
    return gst_device_provider_register(plugin, "velmoratestcamera", GST_RANK_PRIMARY,
                                        test_camera_provider_get_type());
}

} // namespace

#define PACKAGE "velmora-e2e"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, velmoratestcamera, "A test camera for the end-to-end suite",
                  initPlugin, "1.0", "LGPL", PACKAGE, "https://example.invalid")
