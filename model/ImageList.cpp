#include "model/ImageList.h"

#include <algorithm>

namespace velz_imagelist {

CMImageList::CMImageList(const CMImageList& other) { *this = other; }

CMImageList& CMImageList::operator=(const CMImageList& other)
{
    if (this == &other)
        return *this;
    m_entries.clear();
    for (const auto& e : other.m_entries)
        m_entries.push_back(std::make_unique<CMImg>(*e));
    lastThumb = other.lastThumb;
    lastReference = other.lastReference;
    Reindex();
    return *this;
}

void CMImageList::Reindex()
{
    m_index.clear();
    for (const auto& e : m_entries)
        m_index[e->thumb] = e.get();
}

CMImg* CMImageList::Find(const std::string& thumb) const
{
    auto it = m_index.find(thumb);
    return it == m_index.end() ? nullptr : it->second;
}

CMImg* CMImageList::Append(std::unique_ptr<CMImg> entry)
{
    CMImg* raw = entry.get();
    m_entries.push_back(std::move(entry));
    m_index[raw->thumb] = raw;
    return raw;
}

bool CMImageList::Erase(const std::string& thumb)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e->thumb == thumb; });
    if (it == m_entries.end())
        return false;
    m_entries.erase(it);
    Reindex();
    return true;
}

std::vector<std::string> CMImageList::ThumbNames() const
{
    std::vector<std::string> names;
    names.reserve(m_entries.size());
    for (const auto& e : m_entries)
        names.push_back(e->thumb);
    return names;
}

} // namespace velz_imagelist
