/*
 * Supplies the own user id, 0 while there is none, and a name lookup that refers to the state,
 * which must outlive it.
 */
#include "screens/chat/chat_people.h"

#include "state/app_state.h"

ChatPeople chatPeople(const AppState &state, qint64 conversationId) {
    return ChatPeople{state.me() ? state.me()->id : 0, [&state, conversationId](std::optional<qint64> userId) {
                          return state.memberName(conversationId, userId);
                      }};
}
