#pragma once
#include <iostream>

struct Coin {
    int value;
    explicit Coin(int v) : value(v) { std::cout << "Coin(" << value << ")\n"; }
    Coin(const Coin& other) : value(other.value) { std::cout << "copy Coin(" << value << ")\n"; }
    Coin& operator=(const Coin&) = delete;
    ~Coin() { std::cout << "~Coin(" << value << ")\n"; }
};

int countCoins(int limit);
