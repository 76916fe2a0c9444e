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
    // The arguments as the toolkit reads them: on Windows in UTF-16, not in
    // the system's ANSI code page, which may hold no Chinese.
    const QStringList args = app.arguments();
    if (args.size() != 7) {
        std::fprintf(stderr, "usage: render_button FAMILY POINTS TEXT WIDTH HEIGHT OUT.png\n");
        return 2;
    }
    const QString family = args[1];
    QFont font;
    font.setFamilies({family});
    font.setPointSizeF(args[2].toDouble());
    // Only that face: a missing one must not pass for another.
    if (QFontInfo(font).family() != family) {
        std::fprintf(stderr, "no font family %s here\n", family.toUtf8().constData());
        return 1;
    }
    QPushButton button(args[3]);
    button.setFont(font);
    button.setFixedSize(args[4].toInt(), args[5].toInt());
    return button.grab().save(args[6]) ? 0 : 1;
}
