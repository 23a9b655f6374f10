#pragma once

#include "widgets/avatar.h"

#include <QString>

// The application's painted pictures, from the build's folder, for as long as
// it lives: the other tests of the program, and the other programs that share
// its executable, see none.
class AppAssetsFolder {
public:
    explicit AppAssetsFolder(const QString &assets) : _previous(brandAssetsFolder()) { setBrandAssetsFolder(assets); }
    ~AppAssetsFolder() { setBrandAssetsFolder(_previous); }
    AppAssetsFolder(const AppAssetsFolder &) = delete;
    AppAssetsFolder &operator=(const AppAssetsFolder &) = delete;

private:
    QString _previous;
};
