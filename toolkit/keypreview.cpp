#include "keypreview.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

KeyPreview::KeyPreview(QWidget* window, std::function<bool(int)> handler)
    : m_window(window)
    , m_handler(std::move(handler))
{
    QCoreApplication::instance()->installEventFilter(this);
}

KeyPreview::~KeyPreview()
{
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool KeyPreview::belongsToWindow(QObject* watched) const
{
    // Parents across window boundaries too: a combo box's list is a popup
    // window of its own whose parent chain leads back here.
    for (QObject* o = watched; o; o = o->parent()) {
        if (o == m_window)
            return true;
    }
    return false;
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !belongsToWindow(watched))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    int keyAscii = 0;
    if (key->key() == Qt::Key_Escape)
        keyAscii = 27;
    else if (!key->text().isEmpty())
        keyAscii = key->text().at(0).unicode();
    return keyAscii != 0 && m_handler(keyAscii);
}
