package apdutest.bridge;

import org.junit.jupiter.api.Nested;

/**
 * What both libraries do alike, as one suite run through each: CorvexJ6CFTest and CorvexTest
 * name the library, every group of tests below runs through it. A new group of shared tests
 * is one more nested class here.
 */
abstract class SharedBehaviour {
    abstract Deliverable corvex();

    @Nested
    class Probe extends ProbeTest {
        Probe() {
            super(corvex());
        }
    }

    @Nested
    class ModelGate extends ModelGateTest {
        ModelGate() {
            super(corvex());
        }
    }

    @Nested
    class ExceptionTable extends ExceptionTableTest {
        ExceptionTable() {
            super(corvex());
        }
    }

    @Nested
    class Arguments extends ArgumentsTest {
        Arguments() {
            super(corvex());
        }
    }

    @Nested
    class HandleLifeCycle extends HandleLifeCycleTest {
        HandleLifeCycle() {
            super(corvex());
        }
    }

    @Nested
    class TransmitFailure extends TransmitFailureTest {
        TransmitFailure() {
            super(corvex());
        }
    }

    @Nested
    class Threads extends ThreadsTest {
        Threads() {
            super(corvex());
        }
    }

    @Nested
    class StoreFailure extends StoreFailureTest {
        StoreFailure() {
            super(corvex());
        }
    }

    @Nested
    class SharedCard extends SharedCardTest {
        SharedCard() {
            super(corvex());
        }
    }

    @Nested
    class TurnOrder extends TurnOrderTest {
        TurnOrder() {
            super(corvex());
        }
    }

    @Nested
    class SharedLogin extends SharedLoginTest {
        SharedLogin() {
            super(corvex());
        }
    }
}
