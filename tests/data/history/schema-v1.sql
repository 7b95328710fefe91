-- A history as the first layout kept it (user_version 1): no kernel, no
-- readiness warnings, no indexes but the unique key. Two runs of one machine.
CREATE TABLE runs(
    id INTEGER PRIMARY KEY,
    started_us INTEGER NOT NULL,
    source TEXT NOT NULL,
    test_type TEXT NOT NULL,
    multi_core INTEGER NOT NULL,
    workers INTEGER NOT NULL,
    operations INTEGER NOT NULL,
    test_length INTEGER NOT NULL,
    elapsed_s REAL NOT NULL,
    ops_per_s REAL NOT NULL,
    rating TEXT NOT NULL,
    processor TEXT NOT NULL,
    base_mhz INTEGER NOT NULL,
    current_mhz INTEGER NOT NULL,
    os TEXT NOT NULL,
    program_version TEXT NOT NULL,
    machine_key TEXT NOT NULL,
    UNIQUE(machine_key, started_us));
INSERT INTO runs VALUES(1, 1700000000000000, 'window', 'Default', 0, 1, 1000000000, 10,
    2.5, 400000000.0, 'Good', 'Old CPU', 3600, 3400, 'Debian 12', '1.0.0', 'key-one');
INSERT INTO runs VALUES(2, 1700000100000000, 'cli', 'Default', 1, 8, 8000000000, 10,
    3.0, 2666666666.5, 'Excellent', 'Old CPU', 3600, -1, 'Debian 12', '1.0.0', 'key-one');
PRAGMA user_version = 1;
