#include "gst_devices.h"

#include <algorithm>
#include <functional>

namespace {

// A name that stays the same while the device is plugged in.
QString idOf(GstDevice *device) {
    QString id;
    if (GstStructure *properties = gst_device_get_properties(device)) {
        for (const char *key : {"api.v4l2.path", "device.path", "node.name", "device.name"}) {
            if (const char *value = gst_structure_get_string(properties, key)) {
                id = QString::fromUtf8(value);
                break;
            }
        }
        gst_structure_free(properties);
    }
    if (id.isEmpty()) {
        gchar *name = gst_device_get_display_name(device);
        id = QString::fromUtf8(name);
        g_free(name);
    }
    return id;
}

} // namespace

GstDevices::GstDevices(QList<MediaDevice> added) : _added(std::move(added)), _monitor(gst_device_monitor_new()) {
    gst_device_monitor_add_filter(_monitor, "Audio/Source", nullptr);
    gst_device_monitor_add_filter(_monitor, "Video/Source", nullptr);
}

GstDevices::~GstDevices() {
    if (_started)
        gst_device_monitor_stop(_monitor);
    gst_object_unref(_monitor);
}

void GstDevices::visitSystemDevices(const std::function<bool(GstDevice *, const QString &kind)> &visit) const {
    std::call_once(_starting, [this] {
        // Without any provider running (no sound server, no camera service),
        // each listing probes as before.
        _started = gst_device_monitor_start(_monitor);
        if (_started) {
            // Nobody reads the monitor's messages of devices coming and going.
            GstBus *bus = gst_device_monitor_get_bus(_monitor);
            gst_bus_set_flushing(bus, TRUE);
            gst_object_unref(bus);
        }
    });
    GList *devices = gst_device_monitor_get_devices(_monitor);
    bool done = false;
    for (GList *item = devices; item && !done; item = item->next) {
        GstDevice *device = GST_DEVICE(item->data);
        const QString kind = gst_device_has_classes(device, "Video/Source") ? QStringLiteral("videoinput")
                                                                             : QStringLiteral("audioinput");
        done = visit(device, kind);
    }
    g_list_free_full(devices, gst_object_unref);
}

QList<MediaDevice> GstDevices::list() const {
    QList<MediaDevice> found = _added;
    visitSystemDevices([&](GstDevice *device, const QString &kind) {
        gchar *label = gst_device_get_display_name(device);
        found.append({kind, idOf(device), QString::fromUtf8(label)});
        g_free(label);
        return false;
    });
    return found;
}

GstElement *GstDevices::createSource(const QString &id) const {
    const bool added = std::any_of(_added.begin(), _added.end(), [&](const MediaDevice &device) { return device.id == id; });
    GstElement *source = nullptr;
    if (!added)
        visitSystemDevices([&](GstDevice *device, const QString &) {
            if (idOf(device) != id)
                return false;
            source = gst_device_create_element(device, nullptr);
            return true;
        });
    if (!source) {
        // A description that ends in caps does not parse as a bin on its own.
        const QByteArray description = (id + QLatin1String(" ! identity")).toUtf8();
        source = gst_parse_bin_from_description(description.constData(), TRUE, nullptr);
    }
    return source;
}
