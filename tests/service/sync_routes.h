#pragma once

class LoopbackService;

// The full sync and what it reads, each answering only the caller's own data:
// GET /api/sync (pages of the caller's messages after the cursor, with the
// caller's conversations and key wraps), GET /api/conversations/{id}/messages
// with "before" and "limit", and GET /api/users/{id} for users who share a
// conversation with the caller. `pageSize` messages at most per sync page;
// registering again replaces the routes.
void addSyncRoutes(LoopbackService &service, int pageSize = 500);
