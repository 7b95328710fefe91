-- A history as the second layout kept it (user_version 2): runs with their
-- kernel and warnings, no stability tests yet. Three runs of two machines.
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
    kernel TEXT NOT NULL DEFAULT '',
    warnings TEXT NOT NULL DEFAULT '',
    UNIQUE(machine_key, started_us));
CREATE INDEX runs_started ON runs(started_us);
CREATE INDEX runs_kind ON runs(test_type, multi_core, started_us);
CREATE INDEX runs_machine_kind ON runs(machine_key, test_type, multi_core, started_us);
INSERT INTO runs VALUES(1, 1710000000000000, 'window', 'Default', 0, 1, 1000000000, 10,
    2.5, 400000000.0, 'Good', 'Second CPU', 3600, 3400, 'Debian 12', '1.1.0', 'key-one',
    '6.1.0-18-amd64', '');
INSERT INTO runs VALUES(2, 1710000100000000, 'cli', 'Bitwise Logic', 1, 8, 8000000000, 10,
    3.0, 2666666666.5, 'Excellent', 'Second CPU', 3600, -1, 'Debian 12', '1.1.0', 'key-one',
    '6.1.0-18-amd64', 'The power supply is the battery.
Another program takes 40 % of the processor.');
INSERT INTO runs VALUES(3, 1710000200000000, 'window', 'Default', 0, 1, 1000000000, 10,
    2.0, 500000000.0, 'Excellent', 'Other CPU', -1, -1, 'Windows 11', '1.1.0', 'key-two',
    '', '');
PRAGMA user_version = 2;
