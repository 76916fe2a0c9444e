#include "focusreclaim.h"

bool FocusReclaim::shouldReclaim(ActiveWindow who, qint64 nowMs)
{
    if (who == ActiveWindow::Ours || who == ActiveWindow::SameProgram)
        return false;
    while (!m_recent.empty() && nowMs - m_recent.front() >= kWindowMs)
        m_recent.pop_front();
    if (m_recent.size() >= kMaxReclaims)
        return false;
    m_recent.push_back(nowMs);
    return true;
}
