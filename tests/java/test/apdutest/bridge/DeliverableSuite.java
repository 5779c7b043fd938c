package apdutest.bridge;

/**
 * A group of tests of what both libraries do alike, run once through each (SharedBehaviour
 * holds one nested subclass per group). The tests call the native methods through
 * {@link #corvex}.
 */
abstract class DeliverableSuite {
    protected final Deliverable corvex;

    DeliverableSuite(Deliverable corvex) {
        this.corvex = corvex;
    }
}
