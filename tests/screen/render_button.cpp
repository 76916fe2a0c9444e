// Draws a push button with a text in one font family, the way the toolkit
// draws it on this display: a reference for what a window's button looks
// like in that face.
//     render_button FAMILY POINTS TEXT WIDTH HEIGHT OUT.png

#include <QApplication>
#include <QFontInfo>
#include <QPixmap>
#include <QPushButton>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 7) {
        std::fprintf(stderr, "usage: render_button FAMILY POINTS TEXT WIDTH HEIGHT OUT.png\n");
        return 2;
    }
    const QString family = QString::fromUtf8(argv[1]);
    QFont font;
    font.setFamilies({family});
    font.setPointSizeF(QString::fromUtf8(argv[2]).toDouble());
    // Only that face: a missing one must not pass for another.
    if (QFontInfo(font).family() != family) {
        std::fprintf(stderr, "no font family %s here\n", argv[1]);
        return 1;
    }
    QPushButton button(QString::fromUtf8(argv[3]));
    button.setFont(font);
    button.setFixedSize(QString::fromUtf8(argv[4]).toInt(), QString::fromUtf8(argv[5]).toInt());
    return button.grab().save(QString::fromUtf8(argv[6])) ? 0 : 1;
}
