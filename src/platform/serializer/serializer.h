#pragma once
// Record serializers: one include for records, both encodings and their errors.
#include "platform/serializer/json_serializer.h"
#include "platform/serializer/proto_serializer.h"
#include "platform/serializer/record.h"
#include "platform/serializer/serializer_error.h"
