#pragma once

class Flower;

// True when the names read through getName are the same text; prices are not compared.
bool theSameFlowerWithoutFriend(Flower& f1, Flower& f2);
// The same comparison, reading the private name fields directly: Flower grants it access.
bool theSameFlowerWithFriend(Flower& f1, Flower& f2);

// The demonstrations, each writing its lines to standard output.
void withoutFriend();
void withFriend();
// Runs withoutFriend, then withFriend.
void friendGlobalFunction();
void friendMemberFunction();
void friendClass();
