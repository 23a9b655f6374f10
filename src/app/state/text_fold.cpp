#include "state/text_fold.h"

bool isCombiningMark(char16_t unit) { return unit >= 0x0300 && unit <= 0x036F; }

namespace {

// A fold never turns a unit into more than two.
constexpr qsizetype maxGrowth = 2;

// The plain form of a lower-case letter, or nullptr when it has none.
const char16_t *plainForm(char16_t lower) {
    switch (lower) {
    case u'à': case u'á': case u'â': case u'ã': case u'ä': case u'å': return u"a";
    case u'æ': return u"ae";
    case u'ç': return u"c";
    case u'è': case u'é': case u'ê': case u'ë': return u"e";
    case u'ì': case u'í': case u'î': case u'ï': return u"i";
    case u'ñ': return u"n";
    case u'ò': case u'ó': case u'ô': case u'õ': case u'ö': case u'ø': return u"o";
    case u'œ': return u"oe";
    case u'ù': case u'ú': case u'û': case u'ü': return u"u";
    case u'ý': case u'ÿ': return u"y";
    case u'ß': return u"ss";
    case u'\u2019': return u"'";
    default: return nullptr;
    }
}

// Calls emit(unit, source index) for every unit of the folded text.
template <typename Emit>
void fold(const QString &source, Emit &&emit) {
    const qsizetype size = source.size();
    const QChar *units = source.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i].unicode();
        if (unit < 0x80) {
            if (unit == u'\t' || unit == u'\n' || unit == u'\r')
                emit(u' ', i);
            else
                emit(unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit, i);
        } else if (isCombiningMark(unit)) {
            continue;
        } else if (unit == 0x00A0 || unit == 0x202F) {
            emit(u' ', i);
        } else if (QChar::isSurrogate(unit)) {
            emit(unit, i);
        } else if (unit == 0x0130) {
            // The one unit whose lower case is two units: i and a combining dot above.
            emit(u'i', i);
            emit(u'\u0307', i);
        } else {
            const char16_t lower = char16_t(QChar::toLower(char32_t(unit)));
            if (const char16_t *plain = plainForm(lower)) {
                for (; *plain; ++plain)
                    emit(*plain, i);
            } else {
                emit(lower, i);
            }
        }
    }
}

}  // namespace

QString foldForSearch(const QString &text) {
    QString folded(text.size() * maxGrowth, Qt::Uninitialized);
    QChar *out = folded.data();
    qsizetype length = 0;
    fold(text, [&](char16_t unit, qsizetype) { out[length++] = QChar(unit); });
    folded.truncate(length);
    folded.squeeze();  // folded texts are kept for as long as their messages
    return folded;
}

FoldedText foldWithSources(const QString &text) {
    FoldedText folded{QString(text.size() * maxGrowth, Qt::Uninitialized), QList<qsizetype>(text.size() * maxGrowth)};
    QChar *out = folded.text.data();
    qsizetype *sources = folded.sources.data();
    qsizetype length = 0;
    fold(text, [&](char16_t unit, qsizetype from) {
        out[length] = QChar(unit);
        sources[length++] = from;
    });
    folded.text.truncate(length);
    folded.sources.resize(length);
    return folded;
}
