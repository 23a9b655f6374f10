/*
 * Reads a receipt from a JSON object, passing the two flags through the field reader for their
 * check before the kept values are built.
 */
#include "api/message_receipt.h"

#include "api/json_read.h"

MessageReceipt MessageReceipt::fromJson(const Json &json) {
    const JsonFields fields(json, "MessageReceipt");
    fields.optionalFlag("delivered");  // booleans when present, not kept
    fields.optionalFlag("read");
    return MessageReceipt{
        .userId = fields.lenientInt("user_id"),
        .deliveredAt = fields.optionalDate("delivered_at"),
        .readAt = fields.optionalDate("read_at"),
    };
}
