#pragma once

#include "seams/agentcontrol.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace storvane {

/** The kinds of request a character queues, in the order of their names below. */
enum class RequestKind { Show, Hide, Play, Speak, Move };

/** The kind's name in a stop-all type list, in lower case ("speak"). */
const char *RequestKindName(RequestKind kind);

/** A set of request kinds, as a stop-all type list names them. */
class RequestKinds
{
public:
    /**
     * Reads names of kinds ("Speak, Move") separated by commas, semicolons or
     * blanks, in any letter case. An empty list names every kind; a word that
     * is no kind names none.
     */
    static RequestKinds fromList(const std::string &types);
    bool contains(RequestKind kind) const { return (m_bits & bit(kind)) != 0; }

private:
    static unsigned bit(RequestKind kind) { return 1u << static_cast<unsigned>(kind); }
    unsigned m_bits = 0;
};

/**
 * A character's requests in the order they were asked: only the front one
 * runs, once started. Item has a `kind` (RequestKind) and a `request`, a
 * shared pointer to a request whose status is its `m_status` member.
 * Nothing here announces: the caller announces what finish() and stop()
 * hand back, in that order, after the queue has changed, so a listener
 * that queues again sees the queue as it is.
 */
template <class Item> class RequestQueue
{
public:
    using ItemPtr = std::shared_ptr<Item>;

    void push(ItemPtr item) { m_items.push_back(std::move(item)); }
    bool empty() const { return m_items.empty(); }
    size_t size() const { return m_items.size(); }
    const ItemPtr &front() const { return m_items.front(); }
    /** Whether the front request has begun. */
    bool started() const { return m_started; }

    /** Begins the front request: it is in progress from now on. */
    void start()
    {
        m_started = true;
        m_items.front()->request->m_status = RequestStatus::InProgress;
    }

    /** Takes the front request off with its final status. */
    ItemPtr finish(RequestStatus status)
    {
        ItemPtr item = m_items.front();
        m_items.pop_front();
        m_started = false;
        item->request->m_status = status;
        return item;
    }

    struct Stopped
    {
        /** In queue order, each marked interrupted. */
        std::vector<ItemPtr> dropped;
        /** The running request when it was among them: its owner stops what it was doing. */
        ItemPtr running;
    };

    /** Drops every request of the given kinds, the running one too; the others keep their order. */
    Stopped stop(RequestKinds kinds)
    {
        Stopped stopped;
        std::deque<ItemPtr> kept;
        for (size_t i = 0; i < m_items.size(); ++i) {
            ItemPtr &item = m_items[i];
            if (!kinds.contains(item->kind)) {
                kept.push_back(item);
                continue;
            }
            if (i == 0 && m_started) {
                stopped.running = item;
                m_started = false;
            }
            stopped.dropped.push_back(item);
        }
        m_items.swap(kept);
        for (const ItemPtr &item : stopped.dropped)
            item->request->m_status = RequestStatus::Interrupted;
        return stopped;
    }

    /** Takes every request off as it stands: an unloaded character announces nothing more. */
    std::deque<ItemPtr> clear()
    {
        std::deque<ItemPtr> items;
        items.swap(m_items);
        m_started = false;
        return items;
    }

private:
    std::deque<ItemPtr> m_items;
    bool m_started = false;
};

} // namespace storvane
