// Values taken from answers into script variables (let NAME = PATH).
#pragma once

#include <json/json.h>

#include <string>

namespace sgacli {

// The member of root at a dotted path: "docId", "data.docId",
// "seals.0.sealId" (a number steps into an array, from 0); "." is root
// itself. False with *error naming the first step that is not there.
bool MemberAtPath(const Json::Value& root, const std::string& path, Json::Value* member, std::string* error);

// A value as a variable holds it: a text as it is, a whole number in
// decimal, another number in the shortest form that reads back the same,
// true or false, null as empty text, an array or object as compact JSON.
std::string ValueText(const Json::Value& value);

}  // namespace sgacli
