#include "generated_pdf.h"
#include "widgets/pdf_pages.h"

#include <gtest/gtest.h>

namespace {

// The share of dark pixels in a band of the picture: where the print lies.
double inkIn(const QImage &image, QRect band) {
    int dark = 0;
    int all = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x, ++all)
            dark += qGray(image.pixel(x, y)) < 128;
    return all ? double(dark) / all : 0;
}

} // namespace

TEST(PdfPagesTest, OpensAGeneratedDocumentAndDrawsEachPageOnWhite) {
    const std::unique_ptr<PdfPages> pages = PdfPages::open(generatedPdf(3), QStringLiteral("attachment-1"));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->pageCount(), 3);
    const QSizeF a4 = pages->pageSize(2);
    EXPECT_NEAR(a4.width(), 595, 2);
    EXPECT_NEAR(a4.height(), 842, 2);
    const QImage third = pages->render(2, QSize(300, 424));
    ASSERT_EQ(third.size(), QSize(300, 424));
    // The print stands in the upper third, the paper is white below it.
    EXPECT_GT(inkIn(third, QRect(0, 0, 300, 141)), 0.01);
    EXPECT_EQ(inkIn(third, QRect(0, 200, 300, 200)), 0);
    EXPECT_EQ(third.pixel(5, 400), qRgb(255, 255, 255));
}

TEST(PdfPagesTest, TheFirstPageKeepsItsProportionsAndTheResolutionLimit) {
    const QByteArray bytes = generatedPdf(2);
    // The writer's A4 page is 595 x 842 points. 300 px wide: at 72 dots per inch the page is 595 wide, so the
    // width holds and the height follows (424.5 rounds up).
    EXPECT_EQ(pdfFirstPage(bytes, QStringLiteral("thumb-1"), 300, 72).size(), QSize(300, 425));
    // 1000 px wide at no more than 96 dots per inch: 595 / 72 * 96 = 793.3.
    EXPECT_EQ(pdfFirstPage(bytes, QStringLiteral("thumb-1"), 1000, 96).width(), 793);
}

TEST(PdfPagesTest, DamagedOrEmptyDocumentsDoNotOpen) {
    QByteArray cut = generatedPdf(1);
    cut.truncate(cut.size() / 3);
    for (const QByteArray &bytes : {QByteArray(), QByteArray("not a pdf at all"), cut}) {
        EXPECT_EQ(PdfPages::open(bytes, QStringLiteral("attachment-2")), nullptr) << bytes.size();
        EXPECT_TRUE(pdfFirstPage(bytes, QStringLiteral("thumb-2"), 200, 96).isNull()) << bytes.size();
    }
}
