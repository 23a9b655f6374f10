#pragma once

#include "engine_export.h"

#include <QString>
#include <QStringList>

#include <any>
#include <map>
#include <memory>

namespace velmora::engine {

class Messenger;

// What one plug-in gets at its registration: its name, the messenger for
// its channels, and a place to publish the facility the application uses.
class VELMORA_ENGINE_EXPORT PluginRegistrar {
public:
    PluginRegistrar(QString name, Messenger &messenger) : _name(std::move(name)), _messenger(messenger) {}

    const QString &name() const { return _name; }
    Messenger &messenger() const { return _messenger; }

    // Publishes the plug-in's facility under its interface type; a second
    // publication replaces the first.
    template <typename Interface>
    void publish(std::shared_ptr<Interface> facility) {
        _facility = std::move(facility);
    }
    template <typename Interface>
    std::shared_ptr<Interface> facility() const {
        const auto *held = std::any_cast<std::shared_ptr<Interface>>(&_facility);
        return held ? *held : nullptr;
    }

private:
    QString _name;
    Messenger &_messenger;
    std::any _facility;
};

// The plug-ins of the engine by registrar name, in the order of registration.
class VELMORA_ENGINE_EXPORT PluginRegistry {
public:
    explicit PluginRegistry(Messenger &messenger) : _messenger(messenger) {}
    PluginRegistry(const PluginRegistry &) = delete;
    PluginRegistry &operator=(const PluginRegistry &) = delete;

    // The registrar of that name, made at the first request.
    PluginRegistrar &registrarFor(const QString &name);
    // Registrar names in the order they were first requested.
    const QStringList &names() const { return _order; }

    // The facility that the plug-in of that name published under that
    // interface, or none.
    template <typename Interface>
    std::shared_ptr<Interface> facility(const QString &name) const {
        const auto found = _registrars.find(name);
        return found == _registrars.end() ? nullptr : found->second->facility<Interface>();
    }

private:
    Messenger &_messenger;
    std::map<QString, std::unique_ptr<PluginRegistrar>> _registrars;
    QStringList _order;
};

} // namespace velmora::engine
