/*
 * Matches a scale to the list within 1e-6 and builds the label's key from its position, so 1.15
 * gives `text_size_2`.
 */
#include "screens/settings/chats/text_size_label.h"

#include "l10n/l10n.h"

#include <cmath>

int textScaleIndex(double scale) {
    for (int i = 0; i < textScales.size(); ++i)
        if (std::abs(textScales[i] - scale) < 1e-6)
            return i;
    return 1;
}

QString textSizeLabel(const QString &language, double scale) {
    return l10n::trLang(language, QStringLiteral("text_size_") + QString::number(textScaleIndex(scale)));
}
