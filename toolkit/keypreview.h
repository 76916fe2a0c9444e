#pragma once
// Hands every key press meant for a window (any of its widgets, and popups
// opened from them) to that window's key handler first, whichever widget
// has the focus.

#include <QObject>

#include <functional>

class QWidget;

class KeyPreview final : public QObject {
public:
    // handler gets the key's character code (27 for Escape) and returns
    // true when it consumed the key.
    KeyPreview(QWidget* window, std::function<bool(int keyAscii)> handler);
    ~KeyPreview() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool belongsToWindow(QObject* watched) const;

    QWidget* m_window = nullptr;
    std::function<bool(int)> m_handler;
};
