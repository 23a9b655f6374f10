#pragma once

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Points the runtime location at a throw-away folder for the test, so the
// private files of the platform layer land there.
class PrivateRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_runtime.isValid());
        _previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(_runtime.path()));
        QFile::setPermissions(_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", _previous); }

    QString runtimePath() const { return _runtime.path(); }

private:
    QTemporaryDir _runtime;
    QByteArray _previous;
};
