#include "focusreclaim.h"

#include <QStringList>

bool isDesktopPrompt(const QString& instanceName, const QString& className)
{
    // Names as Debian's desktops give them (GNOME, KDE, Xfce, MATE,
    // Cinnamon, LXDE, LXQt) and the usual stand-alone ones; a part of a
    // name is enough where a family shares it.
    static const QStringList parts{
        QStringLiteral("polkit"), // polkit-gnome-authentication-agent-1, polkit-mate-..., lxpolkit, xfce-polkit
        QStringLiteral("policykit"), // lxqt-policykit-agent
        QStringLiteral("authentication-agent"),
        QStringLiteral("askpass"), // ssh-askpass, ksshaskpass, lxqt-openssh-askpass
        QStringLiteral("pinentry"),
        QStringLiteral("gcr-prompter"), // GNOME keyring's password prompt
        QStringLiteral("keyring"), QStringLiteral("kwalletd"), QStringLiteral("ksecretd"),
        QStringLiteral("nm-applet"), // network log-ins and Wi-Fi keys
        QStringLiteral("auth-dialog"), // nm-openvpn-auth-dialog and the other VPN ones
        QStringLiteral("kdesu"), QStringLiteral("gksu"), QStringLiteral("lxsudo"), QStringLiteral("lxqt-sudo"),
        QStringLiteral("screensaver"), // xfce4-, mate-, cinnamon-screensaver and their dialogs
        QStringLiteral("screenlocker"), // kscreenlocker_greet
        QStringLiteral("light-locker"), QStringLiteral("i3lock"), QStringLiteral("xsecurelock"),
        QStringLiteral("xlock"), QStringLiteral("slock"),
        QStringLiteral("greeter"), // lightdm's and other display managers' log-in
    };
    for (const QString& name : {instanceName, className}) {
        for (const QString& part : parts) {
            if (name.contains(part, Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

namespace {

bool shouldGiveItBack(const FocusHolder& holder)
{
    if (holder.who == ActiveWindow::Nobody)
        return true;
    return holder.who == ActiveWindow::Foreign && holder.overVideoScreen && !holder.desktopPrompt;
}

} // namespace

FocusReclaim::Decision FocusReclaim::focusIs(const FocusHolder& holder, qint64 nowMs)
{
    const bool changed = !m_last || !(*m_last == holder);
    m_last = holder;
    if (!shouldGiveItBack(holder)) {
        m_againAtMs.reset();
        m_waiting = false;
        return {};
    }
    // Told again of what it was told already: the request is out, or the
    // tries are spent, until the time set for it.
    if (!changed && (!m_againAtMs || nowMs < *m_againAtMs))
        return {false, false, false, m_againAtMs};
    while (!m_recent.empty() && nowMs - m_recent.front() >= kWindowMs)
        m_recent.pop_front();
    // The changes that one activation makes within a moment are one try.
    const bool sameMoment = changed && !m_recent.empty() && nowMs - m_recent.back() < kMomentMs;
    if (!sameMoment && m_recent.size() >= static_cast<std::size_t>(kMaxReclaims)) {
        // Told again for the changes of the same moment: the window it
        // gives way to may come only after nobody.
        const bool gaveWay = !m_waiting || (changed && nowMs - m_gaveWayAtMs < kMomentMs);
        if (!m_waiting)
            m_gaveWayAtMs = nowMs;
        m_waiting = true;
        m_againAtMs = m_recent.front() + kWindowMs;
        return {false, false, gaveWay, m_againAtMs};
    }
    m_waiting = false;
    if (!sameMoment)
        m_recent.push_back(nowMs);
    m_againAtMs = nowMs + kAnswerMs;
    return {true, !changed || sameMoment, false, m_againAtMs};
}

void FocusReclaim::holderGone()
{
    m_recent.clear();
    m_againAtMs.reset();
    m_waiting = false;
    // Told again of the same holder (a gone window reads as nobody), it
    // still counts as news.
    m_last.reset();
}
