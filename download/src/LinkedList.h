// Appending to and unlinking from the engine's singly linked lists (nodes, tasks). Each item
// has an atomic `next` link so that walkers may follow it without the list's lock; the caller
// holds the lock for these changes.
#pragma once

template <class Item>
void AppendToList(Item** head, Item** tail, Item* item) {
    item->next = nullptr;
    if (*tail) {
        (*tail)->next = item;
    } else {
        *head = item;
    }
    *tail = item;
}

template <class Item>
void UnlinkFromList(Item** head, Item** tail, Item* item) {
    Item* previous = nullptr;
    for (Item* it = *head; it; previous = it, it = it->next) {
        if (it != item) {
            continue;
        }
        if (previous) {
            previous->next = item->next.load();
        } else {
            *head = item->next;
        }
        if (*tail == item) {
            *tail = previous;
        }
        return;
    }
}
